// What the three screens share, and the connection and error screens.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { appels, artefacts, capture, navigateur, violationsGraves } from './commun.mjs';

const nav = navigateur();

const BALISAGE = '<b>gras</b> & <img src=x onerror="tlChanger()"> \'"&lt;';
const MOTIF_LONG = 'Le serveur de votre espace a mis trop de temps à répondre : la connexion à '
  + 'https://espace.dupont-associes.fr a été interrompue après 8 secondes. Vérifiez votre connexion '
  + 'à Internet, ou demandez à votre service informatique si le serveur est bien démarré.';
const PAR_DEFAUT = 'Le serveur de votre espace ne répond pas.';

const ECRANS = [
  ['Configuration', ''],
  ['Configuration', 'https://espace.dupont-associes.fr'],
  ['Connexion', 'https://espace.dupont-associes.fr'],
  ['Erreur', MOTIF_LONG],
];

const texteDe = (page, selecteur) => page.evaluate((s) => document.querySelector(s).textContent, selecteur);

describe('every screen', () => {
  for (const [ecran, texte] of ECRANS) {
    test(`${ecran}(${JSON.stringify(texte.slice(0, 20))}) makes no request besides its own document`, async () => {
      const page = await nav.ouvrir(ecran, texte);
      await page.clock.runFor(60_000);
      assert.deepEqual(page.requetes, [page.url()]);
      await page.context().close();
    });

    test(`${ecran}(${JSON.stringify(texte.slice(0, 20))}) has no serious or critical accessibility fault`, async () => {
      const page = await nav.ouvrir(ecran, texte, { horloge: false });
      assert.deepEqual(await violationsGraves(page), []);
      await page.context().close();
    });
  }

  test('the failed configuration screen has no serious or critical accessibility fault', async () => {
    const page = await nav.ouvrir('Configuration', 'x', { horloge: false });
    await page.evaluate(() => window.__tlSondeFinie({ motif: 'Refusé.', verdict: 'injoignable' }));
    assert.deepEqual(await violationsGraves(page), []);
    await page.context().close();
  });

  for (const ecran of ['Configuration', 'Connexion', 'Erreur']) {
    test(`${ecran}: the card rises in unless the user asks for reduced motion`, async () => {
      for (const [mouvementReduit, animation] of [[false, 'tl-rise'], [true, 'none']]) {
        const page = await nav.ouvrir(ecran, 'x', { mouvementReduit });
        const style = await page.evaluate(() => {
          const s = getComputedStyle(document.querySelector('.tl-carte'));
          return [s.animationName, s.animationDuration, s.animationTimingFunction, s.animationIterationCount];
        });
        assert.deepEqual(style, mouvementReduit ? ['none', '0s', 'ease', '1'] : [animation, '0.18s', 'ease-out', '1']);
        await page.context().close();
      }
    });
  }

  // The shared style sheet as the browser applies it, on the failed configuration screen.
  test('the shared look', async () => {
    const page = await nav.ouvrir('Configuration', 'https://espace.dupont-associes.fr');
    await page.evaluate(() => window.__tlSondeFinie({ motif: 'Refusé.', verdict: 'injoignable' }));
    const attendus = [
      ['body', { backgroundColor: 'rgb(8, 17, 25)', color: 'rgb(231, 239, 244)', fontSize: '14px', lineHeight: '21.7px', display: 'flex', alignItems: 'center', justifyContent: 'center', paddingTop: '28px', paddingLeft: '28px', userSelect: 'none', marginTop: '0px', boxSizing: 'border-box', fontFamily: '-apple-system, "Segoe UI", Roboto, Helvetica, Arial, sans-serif' }],
      ['.tl-carte', { width: '520px', textAlign: 'center' }],
      ['.tl-logo', { display: 'flex', justifyContent: 'center', marginBottom: '22px' }],
      ['.tl-logo svg', { width: '96px', height: '96px' }],
      ['h1', { fontSize: '30px', fontWeight: '600', marginTop: '0px', marginBottom: '8px' }],
      ['.tl-sous', { color: 'rgb(142, 162, 177)', fontSize: '13.5px', maxWidth: '430px', marginBottom: '30px' }],
      ['label', { display: 'block', textAlign: 'left', fontSize: '12.5px', fontWeight: '500', marginBottom: '6px' }],
      ['.tl-ligne', { display: 'flex', columnGap: '10px' }],
      ['#adr', { flexGrow: '1', minWidth: '0px', backgroundColor: 'rgba(255, 255, 255, 0.04)', borderTopColor: 'rgb(29, 49, 64)', borderTopWidth: '1px', borderTopLeftRadius: '9px', paddingTop: '11px', paddingLeft: '13px', color: 'rgb(231, 239, 244)', fontSize: '14px', fontFamily: '-apple-system, "Segoe UI", Roboto, Helvetica, Arial, sans-serif' }],
      ['#go', { borderTopStyle: 'none', borderTopLeftRadius: '9px', paddingTop: '11px', paddingLeft: '18px', fontSize: '13.5px', fontWeight: '600', cursor: 'pointer', backgroundColor: 'rgb(0, 178, 233)', color: 'rgb(4, 18, 27)' }],
      ['#forcer', { backgroundColor: 'rgba(0, 0, 0, 0)', borderTopStyle: 'solid', borderTopColor: 'rgb(29, 49, 64)', color: 'rgb(231, 239, 244)', fontWeight: '500' }],
      ['#etat', { minHeight: '20px', marginTop: '14px', fontSize: '12.5px', color: 'rgb(255, 122, 107)' }],
      ['.tl-aide', { marginTop: '26px', fontSize: '11.5px', color: 'rgb(142, 162, 177)', opacity: '0.8' }],
      ['.tl-actions', { display: 'flex', justifyContent: 'center', columnGap: '10px', marginTop: '22px' }],
    ];
    for (const [selecteur, styles] of attendus) {
      const vu = await page.evaluate(([s, noms]) => {
        const style = getComputedStyle(document.querySelector(s));
        return Object.fromEntries(noms.map((n) => [n, style[n]]));
      }, [selecteur, Object.keys(styles)]);
      assert.deepEqual(vu, styles, selecteur);
    }
    // Focus on the field: accent border and halo; keyboard focus on a button: accent outline.
    await page.focus('#adr');
    assert.deepEqual(await page.evaluate(() => {
      const s = getComputedStyle(document.getElementById('adr'));
      return [s.outlineStyle, s.borderTopColor, s.boxShadow];
    }), ['none', 'rgb(0, 178, 233)', 'rgba(0, 178, 233, 0.16) 0px 0px 0px 3px']);
    await page.keyboard.press('Tab');
    assert.deepEqual(await page.evaluate(() => {
      const s = getComputedStyle(document.activeElement);
      return [document.activeElement.id, s.outlineStyle, s.outlineWidth, s.outlineColor, s.outlineOffset];
    }), ['go', 'solid', '2px', 'rgb(0, 178, 233)', '2px']);
    await page.context().close();
  });

  test('the logo: one closed path inside its box, in the letter gradient, centred in the square', async () => {
    const page = await nav.ouvrir('Connexion', '');
    const logo = await page.evaluate(() => {
      const svg = document.querySelector('.tl-logo > svg');
      const chemin = svg.querySelector('g > path');
      const b = chemin.getBBox();
      // The group's transform places the letter in the 1024-unit square.
      const carre = chemin.parentNode.transform.baseVal.consolidate().matrix;
      const haut = new DOMPoint(b.x, b.y).matrixTransform(carre);
      const bas = new DOMPoint(b.x + b.width, b.y + b.height).matrixTransform(carre);
      const arrondi = (x) => Math.round(x * 10) / 10;
      return {
        seulEnfant: document.querySelector('.tl-logo').children.length === 1 && svg.namespaceURI === 'http://www.w3.org/2000/svg',
        cache: svg.getAttribute('aria-hidden'),
        vue: svg.getAttribute('viewBox'),
        boite: [b.x, b.y, b.x + b.width, b.y + b.height].map((x) => Math.round(x * 100) / 100),
        place: [haut.x, haut.y, bas.x, bas.y].map(arrondi),
        sousChemins: (chemin.getAttribute('d').match(/[Mm]/g) || []).length,
        ferme: /[Zz]\s*$/.test(chemin.getAttribute('d')),
        remplissage: chemin.getAttribute('fill'),
        trait: getComputedStyle(chemin).stroke,
        coins: [svg.querySelector('rect').getAttribute('rx'), svg.querySelector('rect').getAttribute('ry')],
      };
    });
    assert.deepEqual(logo, {
      seulEnfant: true, cache: 'true', vue: '0 0 1024 1024',
      boite: [0, 0.3, 43.02, 42.3], place: [266.9, 278.2, 757.3, 757], sousChemins: 1, ferme: true,
      remplissage: 'url(#lettre)', trait: 'none', coins: ['229', '229'],
    });
    assert.ok(Math.abs((266.9 + 757.3) / 2 - 512) < 0.2, 'centred horizontally');
    // Large, to look at the drawing itself.
    const svg = page.locator('.tl-logo > svg');
    await svg.evaluate((s) => { s.style.width = '512px'; s.style.height = '512px'; });
    await svg.screenshot({ path: new URL('logo-512.png', artefacts).pathname });
    await page.context().close();
  });
});

describe('connection screen', () => {
  for (const [adresse, titre] of [['https://espace.dupont-associes.fr', 'connexion'], ['', 'connexion-vide'], [BALISAGE, 'connexion-balisage']]) {
    test(`shows ${JSON.stringify(adresse)} literally after the line break, calls and defines nothing`, async () => {
      const page = await nav.ouvrir('Connexion', adresse);
      const vu = await page.evaluate(() => {
        const sous = document.querySelector('.tl-sous');
        const br = sous.querySelector('br');
        return {
          texte: sous.textContent,
          apres: br.nextSibling ? br.nextSibling.textContent : '',
          dernier: br === sous.lastChild || br.nextSibling === sous.lastChild,
          elements: [...sous.querySelectorAll('*')].map((e) => e.tagName).join(' '),
          rappels: [typeof window.__tlSondeFinie, typeof window.__tlDetectionFinie],
          scripts: document.scripts.length,
        };
      });
      assert.deepEqual(vu, {
        texte: `Ouverture de votre espace...${adresse}`, apres: adresse, dernier: true,
        elements: 'SPAN I I I BR', rappels: ['undefined', 'undefined'], scripts: 0,
      });
      await page.clock.runFor(60_000);
      assert.deepEqual(await appels(page), []);
      await page.keyboard.press('Enter');
      assert.deepEqual(await appels(page), []);
      await capture(page, titre);
      await page.context().close();
    });
  }

  test('the dots pulse in turn, and stand still at .7 under reduced motion', async () => {
    for (const mouvementReduit of [false, true]) {
      const page = await nav.ouvrir('Connexion', 'x', { mouvementReduit });
      const points = await page.evaluate(() => [...document.querySelectorAll('.tl-points i')].map((i) => {
        const s = getComputedStyle(i);
        return [s.fontStyle, s.animationName, s.animationDuration, s.animationIterationCount, s.animationDelay, s.animationTimingFunction, s.opacity];
      }));
      const attendu = ['0s', '0.15s', '0.3s'].map((d) => (mouvementReduit
        ? ['normal', 'none', '0s', '1', d, 'ease', '0.7']
        : ['normal', 'tl-batt', '1.2s', 'infinite', d, 'ease']));
      // While they pulse, the opacity is whatever the animation is at.
      assert.deepEqual(mouvementReduit ? points : points.map((p) => p.slice(0, 6)), attendu);
      const boite = await page.evaluate(() => {
        const s = getComputedStyle(document.querySelector('.tl-points'));
        return [s.display, s.textAlign, Math.round((100 * parseFloat(s.width)) / parseFloat(s.fontSize)) / 100];
      });
      assert.deepEqual(boite, ['inline-block', 'left', 1.6]);
      await page.context().close();
    }
  });
});

describe('error screen', () => {
  for (const [motif, attendu, titre] of [
    [MOTIF_LONG, MOTIF_LONG, 'erreur-motif-long'],
    ['', PAR_DEFAUT, 'erreur-par-defaut'],
    [' \n\t\u00A0\u0085 ', PAR_DEFAUT, null],
    ['  Délai dépassé.  ', '  Délai dépassé.  ', null],
    [BALISAGE, BALISAGE, 'erreur-balisage'],
  ]) {
    test(`shows the reason ${JSON.stringify(motif.slice(0, 24))} as text`, async () => {
      const page = await nav.ouvrir('Erreur', motif);
      assert.equal(await texteDe(page, '.tl-sous'), attendu);
      assert.equal(await page.locator('.tl-sous *').count(), 0);
      assert.equal(await texteDe(page, 'h1'), 'Espace injoignable');
      assert.deepEqual(await appels(page), []);
      if (titre) await capture(page, titre);
      await page.context().close();
    });
  }

  test('each button calls its bridge function, without argument, on every press', async () => {
    const page = await nav.ouvrir('Erreur', 'x');
    await page.click('#reessayer');
    await page.click('#changer');
    await page.click('#reessayer');
    assert.deepEqual(await appels(page), [['tlReessayer'], ['tlChanger'], ['tlReessayer']]);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('button')].map((b) => [b.id, b.className, b.type, b.textContent])), [
      ['changer', 'tl-second', 'button', 'Changer d\'adresse…'],
      ['reessayer', '', 'button', 'Réessayer'],
    ]);
    await page.context().close();
  });

  test('Enter retries, whatever has the focus, and keeps its default action', async () => {
    const page = await nav.ouvrir('Erreur', 'x');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    assert.deepEqual(await appels(page), [['tlReessayer'], ['tlReessayer']]);
    await page.focus('#changer');
    await page.keyboard.press('Enter');
    // The key retries, then activates the focused button as usual.
    assert.deepEqual((await appels(page)).slice(2), [['tlReessayer'], ['tlChanger']]);
    await page.keyboard.press('a');
    assert.equal((await appels(page)).length, 4);
    await page.context().close();
  });
});

test('screens at the minimum window size', async () => {
  for (const [ecran, texte, titre] of [['Configuration', 'https://espace.dupont-associes.fr', 'configuration-minimum'], ['Erreur', MOTIF_LONG, 'erreur-minimum']]) {
    const page = await nav.ouvrir(ecran, texte, { taille: { width: 980, height: 640 } });
    await page.clock.runFor(40);
    const debordement = await page.evaluate(() => document.documentElement.scrollHeight > innerHeight);
    assert.equal(debordement, false, titre);
    await capture(page, titre);
    await page.context().close();
  }
});
